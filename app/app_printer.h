#pragma once
// The program's one printer set-up: Print Setup changes it, and printing and print preview use
// it, as the framework's printer settings did.

class QPrinter;

QPrinter& AppPrinter();
