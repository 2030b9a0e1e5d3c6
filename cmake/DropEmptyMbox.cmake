# cmake -DTTL=<bundle>/dsp.ttl -P DropEmptyMbox.cmake
# The framework's LV2 wrapper writes the maker's e-mail as `foaf:mbox <...>` whether or not there
# is one; an empty one reads as the address of the ttl file itself. The line is dropped.
file (READ "${TTL}" text)
string (REGEX REPLACE "[ \t]*foaf:mbox <> ;\n" "" text "${text}")
file (WRITE "${TTL}" "${text}")
