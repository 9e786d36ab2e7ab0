# Fuzz targets of the disk module: the kernel's mount table and sysfs values.
torvane_add_fuzzer(fuzz_mountinfo mountinfo_fuzz.cpp)
