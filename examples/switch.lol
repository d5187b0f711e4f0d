HAI 1.2
  I HAS A colour ITZ "GREEN"
  colour, WTF?
    OMG "RED"
      VISIBLE "stop"
      GTFO
    OMG "GREEN"
      VISIBLE "go"
      GTFO
    OMGWTF
      VISIBLE "look out"
  OIC
KTHXBYE
