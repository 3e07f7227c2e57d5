       IDENTIFICATION DIVISION.
       PROGRAM-ID. XMLIO-WRITE.
      * Fills the order record and writes it as an XML document through
      * the XML-enabled file handler (CBL_XMLIO_INTERFACE, called by
      * name): once into a data item of its own storage, without a
      * document type declaration or line ends, and once to the file
      * named on the command line, with a generated DTD.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-OUT        PIC X(400).
       01 WS-FILE-NAME  PIC X(200).
       01 WS-DTD-NAME   PIC X(5) VALUE 'order'.
       01 WS-NULL       USAGE POINTER VALUE NULL.
       COPY 'xmlio-file.cpy'.
       COPY 'order-record.cpy'.
       PROCEDURE DIVISION.
           ACCEPT WS-FILE-NAME FROM ARGUMENT-VALUE
           SET OL-TOP-ITEM TO ADDRESS OF D-ORDER
           SET OL-COUNTERS TO ADDRESS OF ORDER-COUNTERS
           SET OL-DATA TO ADDRESS OF ORDER-REC
           SET XF-RECORDS TO ADDRESS OF ORDER-LINK
           MOVE 1 TO XF-RECORD-COUNT
           MOVE 1 TO XF-RECORD-NO
      *    Into storage: schema-described (no DTD), no location
      *    attributes, no line ends.
           COMPUTE XF-FLAGS = 32 + 8 + 1024 + 2048
           SET XF-FILE-NAME TO ADDRESS OF WS-OUT
           MOVE LENGTH OF WS-OUT TO XF-FILE-NAME-LEN
           MOVE 2 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open storage: ' XF-STATUS
           PERFORM FILL-ORDER
           MOVE 3 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'written bytes: ' XF-STATUS
           DISPLAY FUNCTION TRIM(WS-OUT TRAILING)
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
      *    To a file, with a generated DTD named after the root.
           MOVE 0 TO XF-FLAGS
           SET XF-FILE-NAME TO ADDRESS OF WS-FILE-NAME
           MOVE LENGTH OF WS-FILE-NAME TO XF-FILE-NAME-LEN
           SET XF-SCHEMA-TEXT TO ADDRESS OF WS-DTD-NAME
           MOVE LENGTH OF WS-DTD-NAME TO XF-SCHEMA-TEXT-LEN
           MOVE 2 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open file: ' XF-STATUS
           PERFORM FILL-ORDER
           MOVE 3 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'written bytes: ' XF-STATUS
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
           MOVE 0 TO RETURN-CODE
           STOP RUN.

      * Open sets every counter to -1 (all occurrences); the order has
      * two items, so the item table's counter says 2.
       FILL-ORDER.
           MOVE SPACES TO ORDER-REC
           MOVE 'B-2' TO ORD-ID
           MOVE 'Grace Hopper' TO ORD-CUSTOMER
           MOVE 'K-40' TO ORD-SKU(1)
           MOVE 3 TO ORD-QTY(1)
           MOVE 'Z-7' TO ORD-SKU(2)
           MOVE 125 TO ORD-QTY(2)
           MOVE 2 TO ORD-COUNTER(4).

       CALL-FILE-HANDLER.
           CALL 'CBL_XMLIO_INTERFACE' USING BY REFERENCE XF-FILE
                                            BY VALUE WS-NULL.
