#pragma once
// The application object the framework creates inside a host: the Qt
// application class with the fixed start-up arguments and the Qt version the
// framework was built for (5.12.6).
template <class Application>
class GQUINativeLookingApplication : public Application {
 public:
  GQUINativeLookingApplication(int& argc, char** argv) : Application(argc, argv, 0x50C06) {}
  ~GQUINativeLookingApplication() override {}
};
