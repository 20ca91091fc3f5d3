/*
 * Keeps command factories on a linked list threaded through the objects themselves; Find searches
 * from the head, so the latest registered of two equal names wins.
 */
#include "shell/command_factory.h"

#include <cstring>

// Set by constant initialization, before dynamic constructors run, so static factories in other
// files can register in any order.
TCommandFactory* TCommandFactory::First = nullptr;

TCommandFactory::TCommandFactory(const char* name) : m_name(name)
{
    Register();
}

TCommandFactory::~TCommandFactory()
{
    Unregister();
}

int TCommandFactory::WantsRawArguments()
{
    return 0;
}

int TCommandFactory::AllowsPathAfterName()
{
    return 0;
}

void TCommandFactory::Register()
{
    m_next = First;
    First = this;
}

void TCommandFactory::Unregister()
{
    for (TCommandFactory** link = &First; *link; link = &(*link)->m_next)
        if (*link == this) {
            *link = m_next;
            m_next = nullptr;
            return;
        }
}

TCommandFactory* TCommandFactory::Find(const char* name)
{
    for (TCommandFactory* factory = First; factory; factory = factory->m_next)
        if (std::strcmp(factory->m_name.GetData(), name) == 0)
            return factory;
    return nullptr;
}
