#pragma once
// One QApplication for a test program, made before the first test and destroyed after
// the last, while Qt's own globals still exist.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

struct qt_app_environment : testing::Environment {
    int argc = 1;
    char name[16] = "zanoki_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;

    void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
};

// Registers the environment: put `QT_APP_FOR_TESTS;` at namespace scope in one file.
#define QT_APP_FOR_TESTS                                                                           \
    [[maybe_unused]] testing::Environment* const qt_app_for_tests =                                \
        testing::AddGlobalTestEnvironment(new qt_app_environment)
