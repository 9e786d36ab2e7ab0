# Fuzz targets of the FAT module.
torvane_add_fuzzer(fuzz_fat_directory_sector fat_directory_sector_fuzz.cpp)
