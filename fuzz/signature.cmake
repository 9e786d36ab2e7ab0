# Fuzz targets of the signature module.
