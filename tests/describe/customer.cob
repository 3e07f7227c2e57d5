       IDENTIFICATION DIVISION.
       PROGRAM-ID. CUSTOMER.
      * Reads the customer document named by the first argument into
      * the record of customer.cpy (sequence numbers, condition names,
      * a skipped REDEFINES, an INDEXED BY table searched with SEARCH
      * ALL, a COPY REPLACING member), closes the account and writes
      * the document to the file named by the second argument with the
      * counters of the read (saved before, restored after the open).
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-IN         PIC X(200).
       01 WS-OUT        PIC X(200).
       01 WS-AMOUNT     PIC -ZZZZ9.99.
       01 WS-K          PIC 9.
       01 WS-NULL       USAGE POINTER VALUE NULL.
       COPY 'xmlio-file.cpy'.
       COPY 'customer-xml.cpy'.
       PROCEDURE DIVISION.
           ACCEPT WS-IN FROM ARGUMENT-VALUE
           ACCEPT WS-OUT FROM ARGUMENT-VALUE
           PERFORM CU-SET-UP
           SET XF-RECORDS TO ADDRESS OF CU-LINKS
           MOVE CU-RECORDS TO XF-RECORD-COUNT
           MOVE 1 TO XF-RECORD-NO
           SET XF-FILE-NAME TO ADDRESS OF WS-IN
           MOVE LENGTH OF WS-IN TO XF-FILE-NAME-LEN
           MOVE 1 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open input: ' XF-STATUS
      *    Slots the document leaves empty keep the highest key, so
      *    that the table stays in ascending order for SEARCH ALL.
           PERFORM VARYING WS-K FROM 1 BY 1 UNTIL WS-K > 5
               MOVE 99999 TO CU-ORD-NO(WS-K)
           END-PERFORM
           MOVE 4 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'read: ' XF-STATUS
           DISPLAY 'id:     ' CU-ID
           IF CU-ACTIVE
               DISPLAY 'status: active'
           END-IF
           DISPLAY 'city:   ' CU-CITY
           DISPLAY 'since:  ' CU-SINCE-YEAR
           DISPLAY 'orders: ' CU-CTR-CU-ORDER
      *    The counters of a table's items are a table as well.
           DISPLAY 'amounts in orders 3 and 4: '
                   CU-CTR-CU-ORD-AMOUNT(3) ' ' CU-CTR-CU-ORD-AMOUNT(4)
           DISPLAY 'city: ' CU-CTR-CU-CITY
           SEARCH ALL CU-ORDER
               AT END DISPLAY 'order 20002 not found'
               WHEN CU-ORD-NO(CU-OX) = 20002
                   MOVE CU-ORD-AMOUNT(CU-OX) TO WS-AMOUNT
                   DISPLAY 'order 20002: ' WS-AMOUNT
           END-SEARCH
           SET CU-OX TO 1
           SET CU-OX UP BY 2
           DISPLAY 'third order: ' CU-ORD-NO(CU-OX)
           PERFORM CU-SAVE-COUNTERS-1
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
           SET XF-FILE-NAME TO ADDRESS OF WS-OUT
           MOVE LENGTH OF WS-OUT TO XF-FILE-NAME-LEN
      *    No DTD.
           COMPUTE XF-FLAGS = 8 + 1024
           MOVE 2 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open output: ' XF-STATUS
           DISPLAY 'orders after open: ' CU-CTR-CU-ORDER
           PERFORM CU-RESTORE-COUNTERS-1
           DISPLAY 'orders restored: ' CU-CTR-CU-ORDER
           SET CU-CLOSED TO TRUE
           MOVE 3 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'written bytes: ' XF-STATUS
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
           MOVE 0 TO RETURN-CODE
           STOP RUN.

       COPY 'customer-xml-setup.cpy'.

       CALL-FILE-HANDLER.
           CALL 'CBL_XMLIO_INTERFACE' USING BY REFERENCE XF-FILE
                                            BY VALUE WS-NULL.
