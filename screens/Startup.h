#pragma once

#include <memory>

class TF_Acesso;

// Creates the login screen as the application's main form and stores it in F_Acesso:
// when it closes, the program ends (the event loop is left).
std::unique_ptr<TF_Acesso> createMainForm();

// Closes the application's main form (the login screen), which ends the program.
void closeMainForm();
