# Fuzz targets of the scan-log and result-store module.
