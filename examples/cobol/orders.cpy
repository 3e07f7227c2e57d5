      * Orders and the reply to them, for the order-processing example.
      * cobxml-describe makes the descriptors, links and counters.
       01 ORDER-REC.                          *>XML name "order"
          05 ORD-ID             PIC X(8).     *>XML attribute name "id"
          05 ORD-CUSTOMER       PIC X(20).    *>XML name "customer"
      *>XML name "line"
          05 ORD-LINE OCCURS 5.
             10 ORD-SKU         PIC X(6).     *>XML attribute name "sku"
             10 ORD-QTY         PIC 9(4).     *>XML name "qty"
             10 ORD-PRICE       PIC 9(4)V99.  *>XML name "price"
       01 REPLY-REC.                          *>XML name "reply"
      *>XML attribute name "orders"
          05 RP-COUNT           PIC 9(2).
      *>XML name "order"
          05 RP-ORDER OCCURS 5.
             10 RP-ID           PIC X(8).     *>XML attribute name "id"
      *>XML attribute name "from"
             10 RP-SOURCE       PIC X(4).
             10 RP-CUSTOMER     PIC X(20).    *>XML name "customer"
             10 RP-LINES        PIC 9(2).     *>XML name "lines"
             10 RP-TOTAL        PIC 9(6)V99.  *>XML name "total"
             10 RP-STATUS       PIC X(8).     *>XML name "status"
