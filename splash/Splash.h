#pragma once
// The start-up window: the title artwork and a random picture of the folder, shown once, modally,
// for six seconds before the slide show comes up. It closes itself through its own timer.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TSplashScreen : public vcl::TForm {
public:
    explicit TSplashScreen(vcl::TComponent* owner);

    VCL_FIELD(vcl::TPanel, Panel1);
    VCL_FIELD(vcl::TBevel, Bevel1);
    VCL_FIELD(vcl::TPanel, Panel2);
    VCL_FIELD(vcl::TImage, Image1);
    VCL_FIELD(vcl::TImage, Image2);
    VCL_FIELD(vcl::TImage, Image3);
    VCL_FIELD(vcl::TImage, Image4);
    VCL_FIELD(vcl::TPanel, Panel3);
    VCL_FIELD(vcl::TBevel, Bevel2);
    VCL_FIELD(vcl::TPanel, Panel4);
    VCL_FIELD(vcl::TImage, Image);
    VCL_FIELD(vcl::TTimer, Timer1);

    void FormCreate(vcl::TObject* Sender);
    void FormActivate(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
};

extern TSplashScreen* SplashScreen;
