# Fuzz targets of the NTFS module.
torvane_add_fuzzer(fuzz_ntfs_mft_record ntfs_mft_record_fuzz.cpp)
torvane_add_fuzzer(fuzz_ntfs_lost_record ntfs_lost_record_fuzz.cpp)
