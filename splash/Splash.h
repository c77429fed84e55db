#pragma once
// The start-up window: the title artwork and a random picture of the folder, shown once, modally,
// for six seconds before the slide show comes up. It closes itself through its own timer.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TSplashScreen : public vcl::TForm {
public:
    explicit TSplashScreen(vcl::TComponent* owner);

    vcl::TPanel* Panel1 = nullptr;
    vcl::TBevel* Bevel1 = nullptr;
    vcl::TPanel* Panel2 = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TImage* Image2 = nullptr;
    vcl::TImage* Image3 = nullptr;
    vcl::TImage* Image4 = nullptr;
    vcl::TPanel* Panel3 = nullptr;
    vcl::TBevel* Bevel2 = nullptr;
    vcl::TPanel* Panel4 = nullptr;
    vcl::TImage* Image = nullptr;
    vcl::TTimer* Timer1 = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void FormActivate(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
};

extern TSplashScreen* SplashScreen;
