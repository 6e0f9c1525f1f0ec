# cmake -DPCH=<file> -P PchChecksum.cmake: writes <file>.sum, the SHA-256 of
# the precompiled header, which the compiler cache reads in its place
# (CCACHE_PCH_EXTSUM in tools/build.sh).
file(SHA256 "${PCH}" sum)
file(WRITE "${PCH}.sum" "${sum}\n")
