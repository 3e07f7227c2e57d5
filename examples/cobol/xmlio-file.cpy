      * Control block of one XML-enabled file, x86_64 layout (136
      * bytes): pointers are 8 bytes, 32-bit words are COMP-5.
       01 XF-FILE.
          05 XF-DOC             USAGE POINTER VALUE NULL.
          05 XF-RECORDS         USAGE POINTER VALUE NULL.
          05 XF-OP-ITEM         USAGE POINTER VALUE NULL.
          05 FILLER             USAGE POINTER VALUE NULL.
          05 XF-FILE-NAME       USAGE POINTER VALUE NULL.
          05 XF-SCHEMA-TEXT     USAGE POINTER VALUE NULL.
          05 XF-DOC-TEXT        USAGE POINTER VALUE NULL.
          05 FILLER             USAGE POINTER VALUE NULL.
          05 XF-DM-HANDLE       PIC S9(9) COMP-5 VALUE 0.
          05 FILLER             PIC S9(9) COMP-5 VALUE 0.
          05 XF-OP-TEXT         USAGE POINTER VALUE NULL.
          05 XF-STREAM          USAGE POINTER VALUE NULL.
          05 XF-OP-TEXT-LEN     PIC S9(9) COMP-5 VALUE 0.
          05 XF-OCCURRENCE      PIC S9(9) COMP-5 VALUE 0.
          05 XF-RECORD-NO       PIC S9(9) COMP-5 VALUE 0.
          05 XF-DOC-RECORD-NO   PIC S9(9) COMP-5 VALUE 0.
          05 XF-FILE-NAME-LEN   PIC S9(9) COMP-5 VALUE 0.
          05 XF-SCHEMA-TEXT-LEN PIC S9(9) COMP-5 VALUE 0.
          05 XF-DOC-TEXT-LEN    PIC S9(9) COMP-5 VALUE 0.
          05 XF-RECORD-COUNT    PIC S9(9) COMP-5 VALUE 0.
          05 FILLER             PIC S9(9) COMP-5 VALUE 0.
          05 XF-STATUS          PIC S9(9) COMP-5 VALUE 0.
          05 XF-FLAGS           PIC 9(9) COMP-5 VALUE 0.
          05 FILLER             PIC X VALUE LOW-VALUE.
          05 XF-OPEN-MODE       PIC 9(2) COMP-5 VALUE 0.
          05 XF-OPCODE          PIC 9(2) COMP-5 VALUE 0.
          05 FILLER             PIC X VALUE LOW-VALUE.
