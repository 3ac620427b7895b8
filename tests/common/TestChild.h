#pragma once
// A test program can play a second process of its own: "<test program> --tsy-child NAME
// ARGS..." runs the function registered under NAME instead of the tests and exits with its
// result. Tests that need several real processes (two running copies of the program, for
// example) start themselves this way.
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstring>
#include <map>
#include <string>

using TestChildMain = int (*)(const QStringList& args);

inline std::map<std::string, TestChildMain>& TestChildren()
{
    static std::map<std::string, TestChildMain> children;
    return children;
}

// Registers a child function at static initialisation: static TestChildRegistration r("name", fn);
struct TestChildRegistration {
    TestChildRegistration(const char* name, TestChildMain fn) { TestChildren()[name] = fn; }
};

// For main, before anything else: true when argv asks for a child, with its exit code in
// exitCode (2 for an unknown name). The child runs with a QCoreApplication of its own.
inline bool RunTestChildIfAsked(int argc, char** argv, int& exitCode)
{
    if (argc < 3 || std::strcmp(argv[1], "--tsy-child") != 0)
        return false;
    QCoreApplication app(argc, argv);
    auto it = TestChildren().find(argv[2]);
    if (it == TestChildren().end()) {
        exitCode = 2;
        return true;
    }
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    exitCode = it->second(args);
    return true;
}

// Starts this test program as the child name with args (the environment is inherited).
inline void StartTestChild(QProcess& process, const QString& name, const QStringList& args)
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QStringLiteral("--tsy-child"), name} + args);
    process.start();
}
