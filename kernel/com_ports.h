#pragma once
#include <cstdint>

// Serial ports, numbered from 0, and what stands behind each: a port of a
// plug-in module, a UART, a USB serial adapter, a USB CDC port or a port on
// the USB serial bus. Each query but the count fails when the port is not of
// its kind. On the host: the UARTs of /sys/class/tty/ttyS* that exist, then
// the USB adapters (ttyUSB*) and the CDC ports (ttyACM*).

bool GetComPortCount(uint16_t& count);
bool GetComModulePort(uint8_t port, uint32_t& module, uint32_t& modulePort);
bool GetComUartInfo(uint8_t port, uint8_t& irq, uint16_t& base, uint32_t& maxBaud);
// The adapter type: chip family in the high byte, model in the low byte
// (0x101 FTDI SIO, 0x102 FT232AM, 0x103 FT232BM, 0x104 FT2232C, 0x201 PL
// 01, 0x202 PL HX, 0x301 MCT Sitecom, 0x302 MCT Belkin); 0 for another chip.
bool GetComUsbType(uint8_t port, uint16_t& type);
bool GetComCdcIds(uint8_t port, uint16_t& vendorId, uint16_t& productId);
bool IsComSerialBus(uint8_t port);
