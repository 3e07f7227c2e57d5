       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDERS.
      * Order processing: reads an order from a file on disk and one
      * from an HTTP server, prices each order, and writes a reply
      * document with one entry per order. The records, their
      * descriptors, links and counters come from orders.cpy through
      * cobxml-describe (orders-xml.cpy, orders-xml-setup.cpy). The
      * order read from disk is also written back, confirmed, to
      * confirmed.xml: its counters are saved after the read and
      * restored after the open, which sets every counter to -1 (with
      * -1 the write would give all five line slots).
      * Arguments: the order file, the order URL, the reply file.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-SOURCE     PIC X(200).
       01 WS-LABEL      PIC X(4).
       01 WS-REPLY-FILE PIC X(200).
       01 WS-DISK-FILE  PIC X(200).
       01 WS-URL        PIC X(200).
       01 WS-CONFIRMED  PIC X(200) VALUE 'confirmed.xml'.
       01 WS-I          PIC 9.
       01 WS-LINES      PIC 9.
       01 WS-TOTAL      PIC 9(6)V99.
       01 WS-SHOW-TOTAL PIC ZZZZZ9.99.
       01 WS-NULL       USAGE POINTER VALUE NULL.
       COPY 'xmlio-file.cpy'.
       COPY 'orders-xml.cpy'.
       PROCEDURE DIVISION.
           ACCEPT WS-DISK-FILE FROM ARGUMENT-VALUE
           ACCEPT WS-URL FROM ARGUMENT-VALUE
           ACCEPT WS-REPLY-FILE FROM ARGUMENT-VALUE
           PERFORM OP-SET-UP
           SET XF-RECORDS TO ADDRESS OF OP-LINKS
           MOVE OP-RECORDS TO XF-RECORD-COUNT
           MOVE SPACES TO REPLY-REC
           MOVE 0 TO RP-COUNT
           MOVE WS-DISK-FILE TO WS-SOURCE
           MOVE 'disk' TO WS-LABEL
           PERFORM PROCESS-ORDER
           MOVE WS-URL TO WS-SOURCE
           MOVE 'http' TO WS-LABEL
           PERFORM PROCESS-ORDER
           PERFORM WRITE-REPLY
           MOVE 0 TO RETURN-CODE
           STOP RUN.

      * One order: read, priced, added to the reply.
       PROCESS-ORDER.
           SET XF-FILE-NAME TO ADDRESS OF WS-SOURCE
           MOVE LENGTH OF WS-SOURCE TO XF-FILE-NAME-LEN
           MOVE 0 TO XF-FLAGS
           MOVE 1 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY WS-LABEL ' open: ' XF-STATUS
           MOVE SPACES TO ORDER-REC
           MOVE 4 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY WS-LABEL ' read: ' XF-STATUS
      *    The named counter of the line table: lines read.
           MOVE OP-CTR-ORD-LINE TO WS-LINES
           MOVE 0 TO WS-TOTAL
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > WS-LINES
               COMPUTE WS-TOTAL = WS-TOTAL
                   + ORD-QTY(WS-I) * ORD-PRICE(WS-I)
           END-PERFORM
           MOVE WS-TOTAL TO WS-SHOW-TOTAL
           DISPLAY WS-LABEL ' order ' ORD-ID ' lines ' WS-LINES
                   ' total ' WS-SHOW-TOTAL
           ADD 1 TO RP-COUNT
           MOVE ORD-ID TO RP-ID(RP-COUNT)
           MOVE WS-LABEL TO RP-SOURCE(RP-COUNT)
           MOVE ORD-CUSTOMER TO RP-CUSTOMER(RP-COUNT)
           MOVE WS-LINES TO RP-LINES(RP-COUNT)
           MOVE WS-TOTAL TO RP-TOTAL(RP-COUNT)
           IF WS-TOTAL > 1000
               MOVE 'review' TO RP-STATUS(RP-COUNT)
           ELSE
               MOVE 'accepted' TO RP-STATUS(RP-COUNT)
           END-IF
           IF WS-LABEL = 'disk'
               PERFORM OP-SAVE-COUNTERS-1
           END-IF
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY WS-LABEL ' close: ' XF-STATUS
           IF WS-LABEL = 'disk'
               PERFORM WRITE-CONFIRMED
           END-IF.

      * The order as read, customer in capitals, written to its own
      * file with the counters of the read.
       WRITE-CONFIRMED.
           SET XF-FILE-NAME TO ADDRESS OF WS-CONFIRMED
           MOVE LENGTH OF WS-CONFIRMED TO XF-FILE-NAME-LEN
      *    No DTD, as for the reply.
           COMPUTE XF-FLAGS = 8 + 1024
           MOVE 2 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'confirmed open: ' XF-STATUS
           PERFORM OP-RESTORE-COUNTERS-1
           MOVE FUNCTION UPPER-CASE(ORD-CUSTOMER) TO ORD-CUSTOMER
           MOVE 1 TO XF-RECORD-NO
           MOVE 3 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'confirmed written: ' XF-STATUS
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'confirmed close: ' XF-STATUS.

      * The reply: record 2, as many order entries as were read
      * (OP-CTR-RP-ORDER is the entry table's counter).
       WRITE-REPLY.
           SET XF-FILE-NAME TO ADDRESS OF WS-REPLY-FILE
           MOVE LENGTH OF WS-REPLY-FILE TO XF-FILE-NAME-LEN
      *    Schema-described output without location: no DTD. The
      *    block still names the record of the last document read:
      *    clear it so that the write builds record 2.
           COMPUTE XF-FLAGS = 8 + 1024
           MOVE 0 TO XF-DOC-RECORD-NO
           MOVE 2 TO XF-RECORD-NO
           MOVE 2 TO XF-OPEN-MODE
           MOVE 1 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'reply open: ' XF-STATUS
           MOVE RP-COUNT TO OP-CTR-RP-ORDER
           MOVE 3 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'reply written: ' XF-STATUS
           MOVE 2 TO XF-OPCODE
           PERFORM CALL-FILE-HANDLER
           DISPLAY 'reply close: ' XF-STATUS.

       COPY 'orders-xml-setup.cpy'.

       CALL-FILE-HANDLER.
           CALL 'CBL_XMLIO_INTERFACE' USING BY REFERENCE XF-FILE
                                            BY VALUE WS-NULL.
