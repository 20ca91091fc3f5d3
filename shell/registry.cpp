#include "shell/registry.h"

#include "shell/command_factory.h"
#include "shell/console_commands.h"
#include "shell/date_time_commands.h"
#include "shell/environment_commands.h"
#include "shell/exit_command.h"
#include "shell/files/copy_command.h"
#include "shell/files/delete_commands.h"
#include "shell/files/dir_command.h"
#include "shell/files/directory_commands.h"
#include "shell/files/move_command.h"
#include "shell/files/type_command.h"
#include "shell/files/unzip_command.h"
#include "shell/help_command.h"
#include "shell/session_commands.h"

#include <vector>

namespace {

std::vector<TCommandFactory*> g_factories;

template <class TFactory>
void Add()
{
    g_factories.push_back(new TFactory);
}

} // namespace

// Each new factory goes to the head of the list, so they are created in the
// reverse of the listing order: the first line here is the last name listed.
void CreateRegistry()
{
    Add<TWipeDirFactory>();
    Add<TWaitFactory>();
    Add<TUnzipFactory>();
    Add<TTypeFactory>();
    Add<TTimeFactory>();
    Add<TSetFactory>();
    Add<TRmdirFactory>();
    Add<TRemFactory>();
    Add<TRdFactory>();
    Add<TPromptFactory>();
    Add<TPauseFactory>();
    Add<TPathFactory>();
    Add<TMoveFactory>();
    Add<TMkdirFactory>();
    Add<TMdFactory>();
    Add<TExitFactory>();
    Add<TEraseFactory>();
    Add<TEchoFactory>();
    Add<TDirFactory>();
    Add<TDelFactory>();
    Add<TDateFactory>();
    Add<TCopyFactory>();
    Add<TNewSessionFactory>();
    Add<TClsFactory>();
    Add<TChdirFactory>();
    Add<TCdFactory>();
    Add<TCallFactory>();
    Add<THelpFactory>();
}

void DeleteRegistry()
{
    for (auto it = g_factories.rbegin(); it != g_factories.rend(); ++it)
        delete *it;
    g_factories.clear();
}
