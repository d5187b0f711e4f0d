HAI 1.2
  OBTW
    counts from 0 to 9,
    one number a line
  TLDR
  I HAS A count ITZ 0
  IM IN YR counter UPPIN YR count TIL BOTH SAEM count AN 10
    VISIBLE count
  IM OUTTA YR counter
KTHXBYE
