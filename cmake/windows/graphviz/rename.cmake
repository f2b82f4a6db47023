# cmake -DIN=FILE -DOUT=FILE -DFROM=TEXT -DTO=TEXT -P rename.cmake: a generated parser with its
# symbols' prefix changed, as Graphviz's own build changes it.
file(READ ${IN} text)
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(WRITE ${OUT} "${text}")
