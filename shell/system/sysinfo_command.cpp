/*
 * Fills a local image object from a file or the running system, then follows its linked objects
 * and writes each one's description.
 */
#include "shell/system/sysinfo_command.h"

#include "shell/system/vorn_image.h"

int TSysinfoCommand::Execute(char* text)
{
    TVornImage image;
    if (!ParseArguments(text, 0))
        return 1;
    if (TArgument* first = GetFirstArgument())
        image.LoadFile(first->GetText());
    else
        image.LoadFromSystem();
    // An image without objects prints nothing, and the command still returns 0.
    for (TVornObject* object = image.GetFirst(); object; object = object->m_next) {
        TString description;
        Write(object->Describe(description).GetData());
        Write("\r\n");
    }
    return 0;
}

int TSysinfoCommand::OnOption(const char* name, int, int, const char*, int)
{
    ReportInvalidSwitch(name);
    return kOptionError;
}
