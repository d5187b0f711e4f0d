HAI 1.2
  BTW the smallest program that says something
  VISIBLE "HAI WORLD!"
KTHXBYE
