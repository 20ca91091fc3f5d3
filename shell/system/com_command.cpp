/*
 * Lists the serial ports with one line each, built from the first kernel query that knows the
 * port. The port count limits the loop, and USB adapters get their chip name from a small table. A
 * failed count gives an empty list, and the command still returns 0.
 */
#include "shell/system/com_command.h"

#include "kernel/com_ports.h"

namespace {

// The ports listed at most; the count is a 16-bit number from the kernel.
constexpr uint16_t kMaxPorts = 256;

// The line of a USB serial adapter by its type: chip family in the high
// byte, model in the low byte.
void WriteUsbSerialLine(TString& line, int number, uint16_t type)
{
    static const struct {
        uint16_t type;
        const char* chip;
    } kChips[] = {
        {0x101, "FTDI SIO"}, {0x102, "FTDI FT232AM"}, {0x103, "FTDI FT232BM"}, {0x104, "FTDI FT2232C"},
        {0x201, "PL 01"},    {0x202, "PL HX"},        {0x301, "MCT Sitecom"},  {0x302, "MCT Belkin"},
    };
    // Type 0x102 on port 1 gives "Com1: USB FTDI FT232AM serialport"; a type that is not in the
    // table falls through to the line with its hex value.
    for (const auto& chip : kChips)
        if (chip.type == type) {
            line.Printf("Com%d: USB %s serialport\r\n", number, chip.chip);
            return;
        }
    line.Printf("Com%d: USB serialport, Type: %04hX\r\n", number, type);
}

} // namespace

int TComCommand::Execute(char*)
{
    uint16_t count = 0;
    if (!GetComPortCount(count))
        count = 0;
    // The cap keeps the highest index at 255, which just fits the 8-bit port number below; a
    // larger index would wrap and list the first ports again.
    if (count > kMaxPorts)
        count = kMaxPorts;
    TString line;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t port = static_cast<uint8_t>(i);
        // The kernel counts ports from 0 but users see them from 1.
        int number = i + 1;
        uint32_t module = 0, modulePort = 0, maxBaud = 0;
        uint8_t irq = 0;
        uint16_t base = 0, type = 0, vendorId = 0, productId = 0;
        // The order decides when several queries would answer: module first, then UART, then the
        // USB kinds.
        if (GetComModulePort(port, module, modulePort))
            line.Printf("Com%d: Module: %d, Port: %d\r\n", number, static_cast<int>(module),
                        static_cast<int>(modulePort));
        else if (GetComUartInfo(port, irq, base, maxBaud))
            line.Printf("Com%d: IRQ: %d, Base: %04hX, Maxbaud: %d\r\n", number, irq, base, static_cast<int>(maxBaud));
        else if (GetComUsbType(port, type))
            WriteUsbSerialLine(line, number, type);
        else if (GetComCdcIds(port, vendorId, productId))
            line.Printf("Com%d: USB CDC, Vendor: %04hX, Product: %04hX\r\n", number, vendorId, productId);
        else if (IsComSerialBus(port))
            line.Printf("Com%d: USB serial bus\r\n", number);
        else
            line.Printf("Com%d: Unknown type\r\n", number);
        Write(line.GetData());
    }
    return 0;
}

int TComCommand::OnOption(const char* name, int, int, const char*, int)
{
    ReportInvalidSwitch(name);
    return kOptionError;
}
