# Tests of loading, cleaning, streaming and jogging.
