; Stand-in loader for GPT discs.
%define LOADER_NAME "GPT"
%define LOADER_SECTORS 4
%include "loader.inc"
