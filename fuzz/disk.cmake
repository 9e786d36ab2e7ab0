# Fuzz targets of the disk module: the kernel's mount table and sysfs values, and file-system
# detection.
torvane_add_fuzzer(fuzz_mountinfo mountinfo_fuzz.cpp)
# Boot-sector and superblock tests of file-system detection.
torvane_add_fuzzer(fuzz_file_system_detect file_system_detect_fuzz.cpp)
# MBR and GPT partition tables of any bytes, with a backup GPT at the disk's end.
torvane_add_fuzzer(fuzz_partition_table partition_table_fuzz.cpp)
