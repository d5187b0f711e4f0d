HAI 1.2
  BTW this file has CR LF line ends, and they are kept
  I HAS A x ITZ SMALLR OF 3 AN 7
  VISIBLE x
KTHXBYE
