# Benchmarks of this module.
