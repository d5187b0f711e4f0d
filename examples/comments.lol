HAI 1.2
BTW a line comment runs to its line break
I HAS A total ITZ SUM OF 40 AN 2  BTW it may follow code
OBTW a block comment runs to the
first TLDR that ends a line TLDR
VISIBLE PRODUKT OF total AN 2
OBTW exit, HAI and BTW are only text in here
TLDR
VISIBLE QUOSHUNT OF total AN MOD OF 7 AN 4
KTHXBYE
