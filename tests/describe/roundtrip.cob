       IDENTIFICATION DIVISION.
       PROGRAM-ID. ROUNDTRIP.
      * Reads the order document named by the first argument into the
      * record described by cobxml-describe, changes fields, adds an
      * item and writes the document to the file named by the second.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-IN         PIC X(200).
       01 WS-OUT        PIC X(200).
       01 WS-I          PIC 9.
       01 WS-COUNT      PIC 9.
       01 WS-NULL       USAGE POINTER VALUE NULL.
       COPY 'xmlio-file.cpy'.
       COPY 'order-xml.cpy'.
       PROCEDURE DIVISION.
           ACCEPT WS-IN FROM ARGUMENT-VALUE
           ACCEPT WS-OUT FROM ARGUMENT-VALUE
           PERFORM ORD-SET-UP
           SET XF-RECORDS TO ADDRESS OF ORD-LINKS
           MOVE ORD-RECORDS TO XF-RECORD-COUNT
           MOVE 1 TO XF-RECORD-NO
           SET XF-FILE-NAME TO ADDRESS OF WS-IN
           MOVE LENGTH OF WS-IN TO XF-FILE-NAME-LEN
           MOVE 1 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open input: ' XF-STATUS
           MOVE SPACES TO ORDER-REC
           MOVE 4 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'read: ' XF-STATUS
           DISPLAY 'id:       ' ORD-ID
           DISPLAY 'customer: ' ORD-CUSTOMER
           DISPLAY 'total:    ' ORD-TOTAL
      *    The item table's counter, by its generated name.
           MOVE ORD-CTR-ORD-ITEM TO WS-COUNT
           DISPLAY 'items:    ' WS-COUNT
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > WS-COUNT
               DISPLAY 'item ' WS-I ': ' ORD-SKU(WS-I) ' x '
                       ORD-QTY(WS-I) ' ' ORD-NOTE(WS-I)
           END-PERFORM
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
      *    Change the record and write it out.
           SET XF-FILE-NAME TO ADDRESS OF WS-OUT
           MOVE LENGTH OF WS-OUT TO XF-FILE-NAME-LEN
           MOVE 2 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open output: ' XF-STATUS
           MOVE 'B-18' TO ORD-ID
           MOVE 'Grace Hopper' TO ORD-CUSTOMER
           ADD 100 TO ORD-TOTAL
           ADD 5 TO ORD-QTY(2)
           MOVE 'Z-7' TO ORD-SKU(3)
           MOVE 1 TO ORD-QTY(3)
           MOVE 'third' TO ORD-NOTE(3)
           MOVE 3 TO ORD-CTR-ORD-ITEM
           MOVE 3 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'written bytes: ' XF-STATUS
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
           MOVE 0 TO RETURN-CODE
           STOP RUN.

       COPY 'order-xml-setup.cpy'.

       CALL-FILE-HANDLER.
           CALL 'CBL_XMLIO_INTERFACE' USING BY REFERENCE XF-FILE
                                            BY VALUE WS-NULL.
