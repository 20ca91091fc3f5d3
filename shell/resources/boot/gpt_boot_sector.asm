; Boot sector of the protective MBR of GPT discs: loads 32 sectors from
; sector 34, where the GPT loader lies before the first usable sector.
%define LOAD_FIRST 34
%define LOAD_COUNT 32
%include "boot_sector.inc"
