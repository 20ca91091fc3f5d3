; Boot sector for floppies, MBR discs and new partitions: loads as many
; sectors from sector 1 as the parameter block's hidden sectors say.
%define LOAD_FIRST 1
%define LOAD_FROM_HIDDEN
%include "boot_sector.inc"
