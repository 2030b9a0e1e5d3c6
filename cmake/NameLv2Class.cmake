# cmake -DTTL=<bundle>/dsp.ttl -DCLASS=lv2:CompressorPlugin -P NameLv2Class.cmake
# The framework's LV2 wrapper types every effect as a bare lv2:Plugin; hosts sort plug-ins by the
# class beside it. Run again on a file that has it, nothing changes.
file (READ "${TTL}" text)
string (REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , ${CLASS} ;\n" text "${text}")
file (WRITE "${TTL}" "${text}")
