      * An order as the round-trip program reads and writes it.
       01 ORDER-REC.                          *>XML name "order"
          05 ORD-ID             PIC X(8).     *>XML attribute name "id"
          05 ORD-CUSTOMER       PIC X(20).    *>XML name "customer"
      *>XML name "total"
          05 ORD-TOTAL          PIC S9(5)V99 SIGN LEADING SEPARATE.
          05 ORD-WORK           PIC X(4).     *>XML skip
      *>XML name "item"
          05 ORD-ITEM OCCURS 3.
             10 ORD-SKU         PIC X(6).     *>XML name "sku"
             10 ORD-QTY         PIC 9(4) COMP-5. *>XML name "qty"
             10 ORD-NOTE        PIC X(10).    *>XML text
