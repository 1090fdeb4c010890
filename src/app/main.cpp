// Brantel desktop application entry point (placeholder until the shell lands).
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Brantel");
    w.show();
    return app.exec();
}
