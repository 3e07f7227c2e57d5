      * The order record and its description for the file handler,
      * x86_64 layout: six item descriptors (136 bytes each, then the
      * name in 16 bytes), the record link (64 bytes) and the counter
      * vector (one slot per item and per table occurrence: 10).
      *
      *   order            group          offset 0, 58 bytes
      *     @id            attribute X(8)        0
      *     customer       X(20)                 8
      *     item           OCCURS 3, 10 bytes   28
      *       sku          X(6)                 28
      *       qty          9(4)                 34
       01 ORDER-REC.
          05 ORD-ID             PIC X(8).
          05 ORD-CUSTOMER       PIC X(20).
          05 ORD-ITEM OCCURS 3.
             10 ORD-SKU         PIC X(6).
             10 ORD-QTY         PIC 9(4).
       01 ORDER-COUNTERS.
          05 ORD-COUNTER        PIC S9(9) COMP-5 OCCURS 10.
       01 ORDER-LINK.
          05 OL-TOP-ITEM        USAGE POINTER VALUE NULL.
          05 OL-LAST-ITEM       USAGE POINTER VALUE NULL.
          05 OL-COUNTERS        USAGE POINTER VALUE NULL.
          05 OL-DATA            USAGE POINTER VALUE NULL.
          05 FILLER             PIC S9(9) COMP-5 VALUE 0.
          05 OL-ITEM-COUNT      PIC S9(9) COMP-5 VALUE 6.
          05 OL-LINK-FLAGS      PIC 9(9) COMP-5 VALUE 0.
          05 FILLER             PIC X(20) VALUE LOW-VALUES.
      * Each descriptor: ten link words the library fills, then level,
      * offset, size, occurs, slot, span, flags, current occurrence,
      * namespace, name and picture lengths, then depth, digits, scale,
      * sign, category and usage bytes, padding, and the name.
       01 ORDER-DESCRIPTORS.
          05 D-ORDER.
             10 FILLER          PIC X(80) VALUE LOW-VALUES.
             10 FILLER          PIC S9(9) COMP-5 VALUE 1.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 58.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC 9(9) COMP-5 VALUE 16.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 5.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(3) VALUE LOW-VALUES.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(6) VALUE LOW-VALUES.
             10 FILLER          PIC X(16) VALUE 'order'.
          05 D-ID.
             10 FILLER          PIC X(80) VALUE LOW-VALUES.
             10 FILLER          PIC S9(9) COMP-5 VALUE 5.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 8.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC 9(9) COMP-5 VALUE 17.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 2.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X(3) VALUE LOW-VALUES.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(6) VALUE LOW-VALUES.
             10 FILLER          PIC X(16) VALUE 'id'.
          05 D-CUSTOMER.
             10 FILLER          PIC X(80) VALUE LOW-VALUES.
             10 FILLER          PIC S9(9) COMP-5 VALUE 5.
             10 FILLER          PIC S9(9) COMP-5 VALUE 8.
             10 FILLER          PIC S9(9) COMP-5 VALUE 20.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC 9(9) COMP-5 VALUE 16.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 8.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X(3) VALUE LOW-VALUES.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(6) VALUE LOW-VALUES.
             10 FILLER          PIC X(16) VALUE 'customer'.
          05 D-ITEM.
             10 FILLER          PIC X(80) VALUE LOW-VALUES.
             10 FILLER          PIC S9(9) COMP-5 VALUE 5.
             10 FILLER          PIC S9(9) COMP-5 VALUE 28.
             10 FILLER          PIC S9(9) COMP-5 VALUE 10.
             10 FILLER          PIC S9(9) COMP-5 VALUE 3.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC 9(9) COMP-5 VALUE 16.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 4.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X(3) VALUE LOW-VALUES.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(6) VALUE LOW-VALUES.
             10 FILLER          PIC X(16) VALUE 'item'.
          05 D-SKU.
             10 FILLER          PIC X(80) VALUE LOW-VALUES.
             10 FILLER          PIC S9(9) COMP-5 VALUE 10.
             10 FILLER          PIC S9(9) COMP-5 VALUE 28.
             10 FILLER          PIC S9(9) COMP-5 VALUE 6.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC 9(9) COMP-5 VALUE 16.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 3.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC X VALUE X'03'.
             10 FILLER          PIC X(3) VALUE LOW-VALUES.
             10 FILLER          PIC X VALUE X'02'.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(6) VALUE LOW-VALUES.
             10 FILLER          PIC X(16) VALUE 'sku'.
          05 D-QTY.
             10 FILLER          PIC X(80) VALUE LOW-VALUES.
             10 FILLER          PIC S9(9) COMP-5 VALUE 10.
             10 FILLER          PIC S9(9) COMP-5 VALUE 34.
             10 FILLER          PIC S9(9) COMP-5 VALUE 4.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC 9(9) COMP-5 VALUE 16.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC S9(9) COMP-5 VALUE 3.
             10 FILLER          PIC S9(9) COMP-5 VALUE 0.
             10 FILLER          PIC X VALUE X'03'.
             10 FILLER          PIC X VALUE X'04'.
             10 FILLER          PIC X(2) VALUE LOW-VALUES.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X VALUE X'01'.
             10 FILLER          PIC X(6) VALUE LOW-VALUES.
             10 FILLER          PIC X(16) VALUE 'qty'.
