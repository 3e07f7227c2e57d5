      * Postal address; :TAG: is the record's prefix.                   ADDR0010
          05 :TAG:-ADDRESS.                  *>XML name "address"       ADDR0020
             10 :TAG:-STREET    PIC X(20).    *>XML name "street"       ADDR0030
             10 :TAG:-CITY      PIC X(12).    *>XML name "city"         ADDR0040
