; Stand-in loader for floppies.
%define LOADER_NAME "floppy"
%define LOADER_SECTORS 2
%include "loader.inc"
