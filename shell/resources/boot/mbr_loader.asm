; Stand-in loader for MBR hard discs.
%define LOADER_NAME "MBR"
%define LOADER_SECTORS 3
%include "loader.inc"
