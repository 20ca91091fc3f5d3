#pragma once
#include <cstdint>

// Traffic capture of the CAN bus, the network and the LON bus. A start
// service takes an open file and writes the bus's traffic into it until the
// stop service is called (a running capture of that bus is stopped first);
// the file's handle stays the caller's, the capture keeps its own.
//
// The network capture is a pcap file (link type Ethernet); the CAN and LON
// captures are the raw frames one after the other. A fixture's traffic is
// written at the start, stamped with the calendar time. On the host the
// network capture records the frames of every interface, or with the machine
// key `net.bind` those of the interface holding that address (a packet
// socket, which needs the right to capture; without it only the pcap header
// is written), and the CAN and LON buses carry nothing.

bool StartCanCapture(uint16_t file);
bool StopCanCapture();
bool StartNetCapture(uint16_t file);
bool StopNetCapture();
bool StartLonCapture(uint16_t file);
bool StopLonCapture();
