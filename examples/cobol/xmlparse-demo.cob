       IDENTIFICATION DIVISION.
       PROGRAM-ID. XMLPARSE-DEMO.
      * Runs XML PARSE over a small document through libcobxml and
      * displays every event: name, code and text.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 WS-DOC        PIC X(64) VALUE
          '<order id="7"><item>Tea &amp; cake</item></order>'.
       01 WS-DOC-PTR    USAGE POINTER.
       01 WS-DOC-LEN    PIC S9(9) COMP-5 VALUE 0.
       01 WS-QUEUE      USAGE POINTER VALUE NULL.
       01 WS-TEXT       USAGE POINTER VALUE NULL.
       01 WS-TEXT-LEN   PIC S9(9) COMP-5 VALUE 0.
       01 WS-CODE       PIC X(4).
       01 WS-CODE-NUM   REDEFINES WS-CODE PIC 9(9) COMP.
       01 WS-NAME       PIC X(30).
       01 WS-OPTIONS    PIC S9(9) COMP-5 VALUE 0.
       01 WS-NULL       USAGE POINTER VALUE NULL.
       LINKAGE SECTION.
       01 LS-TEXT       PIC X(200).
       PROCEDURE DIVISION.
           SET WS-DOC-PTR TO ADDRESS OF WS-DOC
           COMPUTE WS-DOC-LEN =
               FUNCTION LENGTH(FUNCTION TRIM(WS-DOC TRAILING))
           PERFORM UNTIL WS-NAME = 'END-OF-DOCUMENT'
                      OR WS-NAME = 'EXCEPTION'
               CALL 'CBL_XMLPARSE_INTERFACE' USING
                    BY REFERENCE WS-QUEUE WS-DOC-PTR WS-TEXT
                    WS-DOC-LEN WS-TEXT-LEN WS-CODE WS-NAME WS-OPTIONS
               IF WS-TEXT NOT = NULL AND WS-TEXT-LEN > 0
                   SET ADDRESS OF LS-TEXT TO WS-TEXT
                   DISPLAY WS-NAME ' ' WS-CODE-NUM ' '
                           LS-TEXT(1:WS-TEXT-LEN)
               ELSE
                   DISPLAY WS-NAME ' ' WS-CODE-NUM
               END-IF
           END-PERFORM
      *    Cleanup call: no code and no event-name areas.
           CALL 'CBL_XMLPARSE_INTERFACE' USING
                BY REFERENCE WS-QUEUE WS-DOC-PTR WS-TEXT WS-DOC-LEN
                WS-TEXT-LEN
                BY VALUE 0 0
                BY REFERENCE WS-OPTIONS
           MOVE 0 TO RETURN-CODE
           STOP RUN.
