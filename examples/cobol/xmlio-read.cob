       IDENTIFICATION DIVISION.
       PROGRAM-ID. XMLIO-READ.
      * Reads an order document held in the program's own storage
      * through the XML-enabled file handler (CBL_XMLIO_INTERFACE,
      * called by name) into the order record and displays its fields.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-DOC.
          05 FILLER PIC X(50) VALUE
             '<order id="A-17"><customer>Ada Lovelace</customer>'.
          05 FILLER PIC X(40) VALUE
             '<item><sku>T-1</sku><qty>2</qty></item>'.
          05 FILLER PIC X(41) VALUE
             '<item><sku>C-9</sku><qty>10</qty></item>'.
          05 FILLER PIC X(8) VALUE '</order>'.
       01 WS-I          PIC 9.
       01 WS-NULL       USAGE POINTER VALUE NULL.
       COPY 'xmlio-file.cpy'.
       COPY 'order-record.cpy'.
       PROCEDURE DIVISION.
           PERFORM SET-UP-FILE
      *    Open the document in storage for input.
           MOVE 32 TO XF-FLAGS
           SET XF-FILE-NAME TO ADDRESS OF WS-DOC
           COMPUTE XF-FILE-NAME-LEN =
               FUNCTION LENGTH(FUNCTION TRIM(WS-DOC TRAILING))
           MOVE 1 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'open: ' XF-STATUS
      *    Read the whole document: the status is the record number.
           MOVE SPACES TO ORDER-REC
           MOVE 4 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'read: ' XF-STATUS
           DISPLAY 'id:       ' ORD-ID
           DISPLAY 'customer: ' ORD-CUSTOMER
           DISPLAY 'items:    ' ORD-COUNTER(4)
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > ORD-COUNTER(4)
               DISPLAY 'item ' WS-I ': ' ORD-SKU(WS-I) ' x '
                       ORD-QTY(WS-I)
           END-PERFORM
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'close: ' XF-STATUS
           MOVE 0 TO RETURN-CODE
           STOP RUN.

       SET-UP-FILE.
           SET OL-TOP-ITEM TO ADDRESS OF D-ORDER
           SET OL-COUNTERS TO ADDRESS OF ORDER-COUNTERS
           SET OL-DATA TO ADDRESS OF ORDER-REC
           SET XF-RECORDS TO ADDRESS OF ORDER-LINK
           MOVE 1 TO XF-RECORD-COUNT.

       CALL-FILE-HANDLER.
           CALL 'CBL_XMLIO_INTERFACE' USING BY REFERENCE XF-FILE
                                            BY VALUE WS-NULL.
