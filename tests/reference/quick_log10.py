# Reference values of the quick decimal logarithm: frexp splits x into m in [0.5, 1) and e,
# and the estimate is ((e + 1) - 1/m) times log10(2) as the double 0x3FD34413509F7E04.
import math
import struct

LOG10_2 = struct.unpack(">d", bytes.fromhex("3FD34413509F7E04"))[0]
values = [1.0, 2.0, 8.0, 0.5, 0.25, 1.5, 3.0, 10.0, 100.0, 0.1, 1e-300, 1e300, 12345.678, 0.75]
print("x,estimate,log10")
for x in values:
    m, e = math.frexp(x)
    print(f"{x!r},{((e + 1) - 1 / m) * LOG10_2!r},{math.log10(x)!r}")
