      * Customer master record as the billing programs COPY it.         CUST0010
       01 CUSTOMER-RECORD.                    *>XML name "customer"     CUST0020
          05 CU-ID              PIC X(6).     *>XML attribute name "id" CUST0030
          05 CU-STATUS          PIC X.        *>XML name "status"       CUST0040
             88 CU-ACTIVE       VALUE 'A'.                              CUST0050
             88 CU-CLOSED       VALUE 'C'.                              CUST0060
          05 CU-NAME            PIC X(20).    *>XML name "name"         CUST0070
          COPY CUADDR REPLACING ==:TAG:== BY ==CU==.                    CUST0080
          05 CU-SINCE           PIC 9(8).     *>XML name "since"        CUST0090
      *>XML skip                                                        CUST0100
          05 CU-SINCE-PARTS REDEFINES CU-SINCE.                         CUST0110
             10 CU-SINCE-YEAR   PIC 9(4).                               CUST0120
             10 CU-SINCE-MMDD   PIC 9(4).                               CUST0130
      *>XML name "order"                                                CUST0140
          05 CU-ORDER OCCURS 5 TIMES                                    CUST0150
                ASCENDING KEY IS CU-ORD-NO INDEXED BY CU-OX.            CUST0160
      *>XML attribute name "no"                                         CUST0170
             10 CU-ORD-NO       PIC 9(5).                               CUST0180
             10 CU-ORD-AMOUNT   PIC S9(5)V99 COMP-3. *>XML name "amount"CUST0190
