# Fuzz targets of the FAT module.
torvane_add_fuzzer(fuzz_fat_directory_sector fat_directory_sector_fuzz.cpp)
torvane_add_fuzzer(fuzz_fat_volume fat_volume_fuzz.cpp)
torvane_add_fuzzer(fuzz_fat_lost_directory fat_lost_directory_fuzz.cpp)
