#pragma once
#include <cstdint>
#include <memory>
#include <string>

// One variable copied out of an environment: its name and value.
class TEnvVariable {
public:
    TEnvVariable(const char* name, const char* value);

    const char* GetName() const { return m_name.c_str(); }
    const char* GetValue() const { return m_value.c_str(); }

private:
    friend class TEnvironment;

    std::string m_name;
    std::string m_value;
    std::unique_ptr<TEnvVariable> m_next;
};

// Access to one of the kernel's environments through its handle: find, set
// and delete variables, and enumerate copies of all of them. No lock: each
// user opens its own object and uses it in one thread.
class TEnvironment {
public:
    // The shell's environment (SET, PATH, PROMPT, COMSPEC, program search);
    // null when the kernel cannot open it.
    static TEnvironment* OpenProcessEnv();
    // The start-up environment (%NAME% expansion, child programs); null when
    // the kernel cannot open it.
    static TEnvironment* OpenSystemEnv();

    ~TEnvironment();
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

    // 1 when the variable exists, its value (cut to size - 1 bytes) in
    // `value`; else 0 and an empty text.
    int Find(const char* name, char* value, int size);
    // Adds the variable or replaces its value; a null value removes it.
    void SetVariable(const char* name, const char* value);
    void DeleteVariable(const char* name);

    // Enumeration: the variables in the reverse of the kernel's order. Each
    // GetFirst reloads them; GetNext gives null at the end and after it.
    TEnvVariable* GetFirst();
    TEnvVariable* GetNext();

    void LoadAll();
    void ClearList();

private:
    explicit TEnvironment(uint16_t handle);
    // A new object on the handle that `open` gives; null when it fails.
    static TEnvironment* Open(bool (*open)(uint16_t& handle));

    uint32_t m_handle;
    std::unique_ptr<TEnvVariable> m_head;
    TEnvVariable* m_current = nullptr;
};
