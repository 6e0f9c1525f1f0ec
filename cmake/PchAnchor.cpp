// The unit that the shared precompiled headers are made for (cmake/Ulvek.cmake).
