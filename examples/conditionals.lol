HAI 1.2
  GIMMEH guess
  I HAS A answer ITZ 42
  BOTH SAEM guess AN answer, O RLY?
    YA RLY
      VISIBLE "right!"
    MEBBE BIGGR OF guess AN answer
      VISIBLE "too big by " DIFF OF guess AN answer
    NO WAI
      VISIBLE "too small"
  OIC
  EITHER OF NOT FAIL AN WON OF WIN AN FAIL
KTHXBYE
